// Conversions between the broker-interface records and the model.
//
// A from-conversion takes over one reference of every atom it reads and
// releases it once the text is copied; atoms it does not read keep theirs
// (the name and state of a script function stay the caller's). Flags are true
// when greater than 0. A null record gives false and changes nothing. The
// to-conversions hand out new atoms carrying one reference each and blocks
// that FreeInterfacePathStyle and FreeInterfaceTextStyle release.
#pragma once

#include "svgemit/SVGInterfaceRecords.h"
#include "svgmodel/SVGAnimation.h"
#include "svgmodel/SVGFilters.h"
#include "svgmodel/SVGPaint.h"
#include "svgmodel/SVGScript.h"
#include "svgmodel/SVGStyles.h"
#include "svgmodel/SVGWriterValues.h"

#include <cstdint>
#include <vector>

bool SVGOptionsFromInterface(const SVGOptionsRecord* record, SVGWriterOptions* options);
bool SVGOptionsToInterface(SVGOptionsRecord* record, const SVGWriterOptions& options);
bool SVGDocumentFromInterface(const SVGDocumentRecord* record, SVGDocumentSettings* settings);
bool ElementAttributesFromInterface(const SVGElementAttributesRecord* record, SVGElementAttributes* attributes);
bool PaintFromInterface(const SVGPaintRecord* record, svgColor* color);
svgGradient* GradientFromInterface(const SVGGradientRecord* record);
bool SVGStopsFromInterface(const SVGStopListRecord* list, svgStopList* stops);
bool SolidColorFromInterface(const SVGSolidColorRecord* record, svgColor* color);
bool AppendInterfaceArray(const SVGArrayRecord* array, std::vector<int32_t>* list);
bool PathStyleFromInterface(const SVGPathStyleRecord* record, svgPathStyle* style);
bool StrokeFromInterface(const SVGStrokeRecord* record, svgStrokeStyle* stroke);
bool PathStyleToInterface(SVGPathStyleRecord* record, const svgPathStyle& style);
bool PaintToInterface(SVGPaintRecord* record, const svgColor& color);
bool GradientToInterface(SVGGradientRecord* record, const svgGradient* gradient);
SVGStopListRecord* SVGStopsToInterface(const svgStopList& stops);
bool StrokeToInterface(SVGStrokeRecord* record, const svgStrokeStyle& stroke);
void FreeInterfacePathStyle(SVGPathStyleRecord* record);
bool FilterPrimitiveFromInterface(const SVGFilterPrimitiveRecord* record, svgFilterBase* primitive);
bool JSFunctionFromInterface(const SVGScriptFunctionRecord* record, svgJSStateFunction* function);
bool AnimationsFromInterface(const SVGAnimationListRecord* list, svgAnimation* animation);
bool TextStyleFromInterface(const SVGTextStyleRecord* record, SVGTextStyle* style);
bool TextStyleToInterface(SVGTextStyleRecord* record, const SVGTextStyle& style);
void FreeInterfaceTextStyle(SVGTextStyleRecord* record);
// A new zero-terminated copy, freed with delete[].
char* CopyStringToInterface(const std::string& text);
