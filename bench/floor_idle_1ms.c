/* The floor of a per-key echo that cannot block in its read: floor_user_echo.c, but
 * in the name entry it looks whether a key waits and, when none does, waits 1 ms and
 * looks again, as the real program must. Its idle CPU is the least such a wait costs.
 * Error handling is left out on purpose: a failed call only makes the run go wrong,
 * which the benchmark reports. */
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

enum { kept_at_most = 254 };

static void put(const char* text) { (void)write(STDOUT_FILENO, text, strlen(text)); }

/* Returns once a key waits; poll() also wakes at once for a key within the 1 ms. */
static void wait_for_key(void)
{
    struct pollfd input = {.fd = STDIN_FILENO, .events = POLLIN};
    while (poll(&input, 1, 1) == 0) {
    }
}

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
    for (;;) {
        wait_for_key();
        if (read(STDIN_FILENO, &key, 1) != 1 || key == '\r' || key == '\n') {
            break;
        }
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

    /* The final wait blocks: the program's own spins on purpose and has no floor. */
    (void)read(STDIN_FILENO, &key, 1);
    tcsetattr(STDIN_FILENO, TCSANOW, &line_mode);
    return 0;
}
