#include "greeting_dialogue.hpp"
#include "operations/console_operations.hpp"
#include "program/open_session.hpp"

int main()
{
    const ConsoleOpen console(program::open_standard_session());
    greeting_dialogue();
    return 0;
}
