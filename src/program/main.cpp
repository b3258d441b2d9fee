#include "failure_report/run_error.hpp"
#include "greeting_dialogue.hpp"
#include "operations/console.hpp"
#include "program/open_session.hpp"

// The run's console and call stack are made current for the dialogue; every way out
// of main closes the console, and a failure report closes it itself.
int main()
{
    operations::Console console(program::open_standard_session());
    failure_report::CallStack calls;
    const operations::CurrentConsole current_console(console);
    const failure_report::CurrentCallStack current_calls(calls);
    greeting_dialogue();
    return 0;
}
