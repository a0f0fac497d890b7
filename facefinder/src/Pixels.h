// Per-layout pixel reads shared by the integral image, the crops and the
// skin test: one generic algorithm, instantiated for each of the eight views.
#pragma once

#include "FaceFinder/FaceFinder.h"
#include "IntegralImage.h"
#include <boost/gil.hpp>
#include <boost/variant2/variant.hpp>
#include <type_traits>

namespace FaceFinder {

template <class View>
using ColorSpaceOf = typename boost::gil::color_space_type<View>::type;

template <class View>
constexpr bool isGray = std::is_same_v<ColorSpaceOf<View>, boost::gil::gray_t>;
template <class View>
constexpr bool isRgb = std::is_same_v<ColorSpaceOf<View>, boost::gil::rgb_t>;
template <class View>
constexpr bool isRgba = std::is_same_v<ColorSpaceOf<View>, boost::gil::rgba_t>;
template <class View>
constexpr bool isCmyk = std::is_same_v<ColorSpaceOf<View>, boost::gil::cmyk_t>;

// Gray value of a pixel reference of the view's type.
template <class View, class Pixel>
inline std::uint32_t grayOf(const Pixel& p)
{
    using namespace boost::gil;
    if constexpr (isGray<View>) {
        return at_c<0>(p);
    } else if constexpr (isRgb<View>) {
        return luminance(get_color(p, red_t()), get_color(p, green_t()), get_color(p, blue_t()));
    } else if constexpr (isRgba<View>) {
        const std::uint32_t a = get_color(p, alpha_t());
        return luminance(mul8(get_color(p, red_t()), a), mul8(get_color(p, green_t()), a),
                         mul8(get_color(p, blue_t()), a));
    } else {
        static_assert(isCmyk<View>);
        const std::uint32_t l = luminance(get_color(p, cyan_t()), get_color(p, magenta_t()), get_color(p, yellow_t()));
        return mul8(255 - l, 255 - static_cast<std::uint32_t>(get_color(p, black_t())));
    }
}

// Channel k of a pixel in storage order.
template <class View, class Pixel>
inline std::uint8_t channelAt(const Pixel& p, int k)
{
    constexpr int n = boost::gil::num_channels<View>::value;
    using boost::gil::at_c;
    if constexpr (n == 1) {
        return at_c<0>(p);
    } else if constexpr (n == 3) {
        return k == 0 ? at_c<0>(p) : k == 1 ? at_c<1>(p) : at_c<2>(p);
    } else {
        return k == 0 ? at_c<0>(p) : k == 1 ? at_c<1>(p) : k == 2 ? at_c<2>(p) : at_c<3>(p);
    }
}

// Calls f(view) with the view's concrete type.
template <class F>
decltype(auto) visitView(const InputImageView& v, F&& f)
{
    return boost::gil::apply_operation(v, std::forward<F>(f));
}

} // namespace FaceFinder
