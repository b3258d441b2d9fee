#pragma once

#include "failure_report/return_address.hpp"

// The whole dialogue: the producer notice, the name, the greeting and the final
// wait for a key. Ends the process itself when a console operation fails.
GREETING_NOINLINE void greeting_dialogue();
