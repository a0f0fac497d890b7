// Kept apart: the post-encode host's exception family has the same names as
// the settings library's, so no file includes both.
#include "afterjobhost/Exceptions.h"

namespace tdtest {

uint32_t AfterJobHostNullArgumentCode()
{
    try {
        throw QVT::QVTNullArgumentException();
    } catch (const QVT::QVTVRException& e) {
        return e.code;
    }
}

} // namespace tdtest
