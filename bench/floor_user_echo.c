/* The floor of a program that draws its own echo in a Unix terminal: the terminal in
 * per-key mode, and each key read and written back by itself, one read() and one
 * write() a key. Every figure of the real program above this one is what its console
 * library adds to a per-key echo. Error handling is left out on purpose: a failed
 * call only makes the run go wrong, which the benchmark reports. */
#include <string.h>
#include <termios.h>
#include <unistd.h>

enum { kept_at_most = 254 };

static void put(const char* text) { (void)write(STDOUT_FILENO, text, strlen(text)); }

int main(void)
{
    struct termios line_mode;
    tcgetattr(STDIN_FILENO, &line_mode);
    struct termios per_key = line_mode;
    per_key.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    per_key.c_iflag &= ~(ICRNL | IXON);
    per_key.c_cc[VMIN] = 1;
    per_key.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &per_key);

    /* One write per line; OPOST is kept, so ONLCR turns each LF into CR LF. */
    put("Produit par :\n");
    put("Le compilateur Tessaroline\n");
    put("\n");
    put("Quel est votre nom ? :\n");

    char name[kept_at_most + 1];
    size_t length = 0;
    char key;
    while (read(STDIN_FILENO, &key, 1) == 1 && key != '\r' && key != '\n') {
        /* A control byte is neither kept nor shown, so none reaches the terminal. */
        if ((unsigned char)key < 0x20 || key == 0x7F || length == kept_at_most) {
            continue;
        }
        name[length++] = key;
        (void)write(STDOUT_FILENO, &key, 1);
    }
    name[length] = '\0';

    char greeting[sizeof name + 16] = "\nBonjour, ";
    strcat(greeting, name);
    strcat(greeting, " !\n");
    put(greeting);

    (void)read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &line_mode);
    return 0;
}
