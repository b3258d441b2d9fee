#include "operations/console_operations.hpp"
#include "greeting_dialogue.hpp"
#include "platform/platform.hpp"

int main()
{
    console_open(platform::open_standard_session());
    greeting_dialogue();
    console_close();
    return 0;
}
