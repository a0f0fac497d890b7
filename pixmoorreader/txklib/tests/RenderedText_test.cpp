#include <gtest/gtest.h>

#include "TXKRenderedText.h"
