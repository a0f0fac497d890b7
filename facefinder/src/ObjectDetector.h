// A loaded model in working form and the walk of a detection run over a
// stream of images, with the hit analysis at the end of each image.
#pragma once

#include "Classifier.h"
#include "DataStream.h"
#include "Expression.h"
#include "HitAnalyzer.h"
#include "Hits.h"
#include "ImageSearch.h"
#include <boost/function.hpp>
#include <string>

namespace FaceFinder {

class CObjectDetector : public AFRefCounted {
public:
    // An empty detector, filled by the model loaders or by hand in tests.
    CObjectDetector();
    // XML model; scaleDomain is handed to the root wrapper (empty here).
    CObjectDetector(const std::u16string& path, const Ref<CScaleDomain>& scaleDomain);
    // Binary model.
    explicit CObjectDetector(const std::u16string& path);

    void setImageStream(const Ref<ImageStream>& stream);
    void apply();
    void processHit(float score, const CTRestrictedBounds& window, int classifierIndex);
    void finishImage();
    void analyzeObjects(const InputImageView& view);

    // Binds finishImage as the image-list search's end-of-image function.
    void bindEndImage();

    std::string name = "unnamed";
    CImageListSearch imageListSearch;
    HitSet hitSet;
    CHitAnalyzer hitAnalyzer;
    CExpressionAnalyzer expressionAnalyzer;
    IntPoint preferredImageSize;
    bool doScaleFocus = false;
    boost::function<void(const Hit&)> reportObject;

private:
    std::exception_ptr analyzeObjectsCollecting(const InputImageView& view);
};

} // namespace FaceFinder
