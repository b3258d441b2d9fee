/* The floor of the greeting dialogue in a Unix terminal: the least a program can do
 * to show the same texts, take a name and wait for a key. The kernel's own line mode
 * echoes and edits the name, so every figure of the real program above this one is
 * the cost of its own console library. Error handling is left out on purpose: a
 * failed call only makes the run go wrong, which the benchmark reports. */
#include <string.h>
#include <termios.h>
#include <unistd.h>

static void put(const char* text) { (void)write(STDOUT_FILENO, text, strlen(text)); }

int main(void)
{
    /* One write per line; the terminal's ONLCR turns each LF into CR LF. */
    put("Produit par :\n");
    put("Le compilateur Tessaroline\n");
    put("\n");
    put("Quel est votre nom ? :\n");

    /* The terminal starts in canonical mode with echo: one read gets the whole line. */
    char name[256];
    ssize_t got = read(STDIN_FILENO, name, sizeof name - 1);
    if (got < 0) {
        got = 0;
    }
    while (got > 0 && (name[got - 1] == '\n' || name[got - 1] == '\r')) {
        got--;
    }
    name[got] = '\0';

    char greeting[sizeof name + 16] = "Bonjour, ";
    strcat(greeting, name);
    strcat(greeting, " !\n");
    put(greeting);

    /* One key, taken as it comes and not shown, then the terminal as it was. */
    struct termios line_mode;
    tcgetattr(STDIN_FILENO, &line_mode);
    struct termios per_key = line_mode;
    per_key.c_lflag &= ~(ICANON | ECHO);
    per_key.c_cc[VMIN] = 1;
    per_key.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &per_key);
    char key;
    (void)read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &line_mode);
    return 0;
}
