/* The floor of a per-key echo that first asks the terminal what the real program
 * asks at start-up: where the cursor is (CSI 6 n), the kitty keyboard flags (CSI ? u)
 * and the device attributes (CSI c), all in one write. Every terminal answers the
 * last one, so its answer's final 'c' ends the wait; the others may never come.
 * Then floor_user_echo.c, but with the notice and the prompt in one write.
 * Error handling is left out on purpose: a failed call only makes the run go wrong,
 * which the benchmark reports. */
#include <poll.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum { kept_at_most = 254, answers_at_most = 256, answers_wait_ms = 1000 };

static void put(const char* text) { (void)write(STDOUT_FILENO, text, strlen(text)); }

static long long now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

/* Reads the answers as they come, as few reads as they allow, for up to 1 s. Neither
 * the cursor report (CSI row ; col R) nor the kitty one (CSI ? flags u) holds a 'c'. */
static void read_answers(void)
{
    char answers[answers_at_most];
    size_t got = 0;
    const long long deadline = now_ms() + answers_wait_ms;
    struct pollfd input = {.fd = STDIN_FILENO, .events = POLLIN};
    while (got < sizeof answers) {
        const long long left = deadline - now_ms();
        if (left <= 0 || poll(&input, 1, (int)left) <= 0) {
            return;
        }
        const ssize_t count = read(STDIN_FILENO, answers + got, sizeof answers - got);
        if (count <= 0) {
            return;
        }
        if (memchr(answers + got, 'c', (size_t)count) != NULL) {
            return;
        }
        got += (size_t)count;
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

    put("\x1b[6n\x1b[?u\x1b[c");
    read_answers();

    /* OPOST is kept, so ONLCR turns each LF into CR LF. */
    put("Produit par :\nLe compilateur Tessaroline\n\nQuel est votre nom ? :\n");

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
