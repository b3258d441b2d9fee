/*
 * Checks at compile time that a ShortText takes exactly 256 bytes.
 */
#include "short_text.hpp"

static_assert(sizeof(ShortText) == 1 + ShortText::capacity);
