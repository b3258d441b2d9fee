#include "operations/console_operations.hpp"
#include "greeting_dialogue.hpp"
#include "platform/platform.hpp"

int main()
{
    const ConsoleOpen console(platform::open_standard_session());
    greeting_dialogue();
    return 0;
}
