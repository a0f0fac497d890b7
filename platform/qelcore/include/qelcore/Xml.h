// The XML parser library (Xerces-C) is started here and only here: every
// library that parses XML calls StartXMLParser first. The parser's own
// start is counted but not safe against a second start running at the
// same time, so one once-flag for the process guards it. It is never
// stopped: other libraries may still be parsing at exit.
#pragma once

namespace zereviz::xml {

void StartXMLParser();

} // namespace zereviz::xml
