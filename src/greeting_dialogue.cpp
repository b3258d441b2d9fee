#include "greeting_dialogue.hpp"

#include "failure_report/run_error.hpp"
#include "operations/console_operations.hpp"
#include "short_text.hpp"

namespace {

constexpr ShortText kProducedBy("Produit par :");
constexpr ShortText kProducer("Le compilateur Tessaroline");
constexpr ShortText kEmpty("");
constexpr ShortText kPrompt("Quel est votre nom ? :");
constexpr std::string_view kGreetingStart = "Bonjour, ";
constexpr std::string_view kGreetingEnd = " !";

constexpr std::size_t kNameCapacity = 255;

}  // namespace

// Every console operation is followed by its own test, written out here rather than
// in a helper, so that the address in a failure report tells which one failed.
void greeting_dialogue()
{
    using failure_report::io_check;
    const failure_report::CallerFrame frame(GREETING_RETURN_ADDRESS());

    console_write_text(kProducedBy);
    io_check();
    console_end_line();
    io_check();

    console_write_text(kProducer);
    io_check();
    console_end_line();
    io_check();

    console_write_text(kEmpty);
    io_check();
    console_end_line();
    io_check();

    console_write_text(kPrompt);
    io_check();
    console_end_line();
    io_check();

    const ShortText name = console_read_line(kNameCapacity);
    io_check();
    console_skip_line();
    io_check();

    ShortText greeting;
    greeting.append(kGreetingStart);
    greeting.append(name.view());
    greeting.append(kGreetingEnd);
    console_write_text(greeting);
    io_check();
    console_end_line();
    io_check();

    while (!console_key_waiting()) {
    }
}
