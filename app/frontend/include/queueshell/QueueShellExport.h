// The mark of what the front-end library exports.
#pragma once

#define QUEUESHELL_EXPORT __attribute__((visibility("default")))
