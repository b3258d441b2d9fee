/* The floor of a program that draws its own echo in a Windows console: the console
 * calls the real program must make for each key, and nothing else. The input is raw
 * (no line input, no echo); before each key the cursor is put at the typing position
 * and the queue is looked at, with a 1 ms sleep while it is empty; each character
 * typed is written into its cell and the cursor put one cell on. Error handling is
 * left out on purpose: a failed call only makes the run go wrong, which the
 * benchmark reports. */
#include <string.h>
#include <windows.h>

enum { kept_at_most = 254 };

static void put(HANDLE out, const char* text)
{
    DWORD written;
    WriteConsoleA(out, text, (DWORD)strlen(text), &written, NULL);
}

/* The next key-down that carries a character, taken as the program must: looked for,
 * slept on for 1 ms at a time, then read one record at a time. */
static char next_character(HANDLE in)
{
    for (;;) {
        DWORD waiting = 0;
        GetNumberOfConsoleInputEvents(in, &waiting);
        if (waiting == 0) {
            Sleep(1);
            continue;
        }
        INPUT_RECORD record;
        DWORD got = 0;
        ReadConsoleInputA(in, &record, 1, &got);
        if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            record.Event.KeyEvent.uChar.AsciiChar != 0) {
            return record.Event.KeyEvent.uChar.AsciiChar;
        }
    }
}

int main(void)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT);

    put(out, "Produit par :\r\nLe compilateur Tessaroline\r\n\r\nQuel est votre nom ? :\r\n");

    /* Wine's console reads its terminal only once a program has looked at the queue
     * or waited on it; a count alone never sees a key. One look starts it. */
    INPUT_RECORD first;
    DWORD seen;
    PeekConsoleInputA(in, &first, 1, &seen);

    CONSOLE_SCREEN_BUFFER_INFO screen;
    GetConsoleScreenBufferInfo(out, &screen);
    COORD typing = screen.dwCursorPosition;
    char name[kept_at_most + 1];
    size_t length = 0;
    for (;;) {
        SetConsoleCursorPosition(out, typing);
        const char key = next_character(in);
        if (key == '\r') {
            break;
        }
        /* A control byte is neither kept nor shown, so none reaches the terminal. */
        if ((unsigned char)key < 0x20 || key == 0x7F || length == kept_at_most) {
            continue;
        }
        name[length++] = key;
        DWORD written;
        WriteConsoleOutputCharacterA(out, &key, 1, typing, &written);
        GetConsoleScreenBufferInfo(out, &screen);
        if (++typing.X == screen.dwSize.X) {
            typing.X = 0;
            typing.Y++;
        }
        SetConsoleCursorPosition(out, typing);
    }
    name[length] = '\0';

    char greeting[sizeof name + 16] = "\r\nBonjour, ";
    strcat(greeting, name);
    strcat(greeting, " !\r\n");
    put(out, greeting);

    /* One more key-down, whatever it is, then the console as it was. */
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        ReadConsoleInputA(in, &record, 1, &got);
        if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            break;
        }
    }
    SetConsoleMode(in, mode);
    return 0;
}
