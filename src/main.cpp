/*
 * Runs the dialogue with the console open, closing it on return.
 */
#include "greeting_dialogue.hpp"
#include "operations/console_operations.hpp"
#include "platform/platform.hpp"

int main()
{
    const ConsoleOpen console(platform::open_standard_session());
    greeting_dialogue();
    return 0;
}
