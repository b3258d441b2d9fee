/* The floor of the greeting dialogue in a Windows console: the least a program can
 * do to show the same texts, take a name and wait for a key. The console's own line
 * input echoes and edits the name, so every figure of the real program above this
 * one is the cost of its own console library. Error handling is left out on purpose:
 * a failed call only makes the run go wrong, which the benchmark reports. */
#include <string.h>
#include <windows.h>

static void put(HANDLE out, const char* text)
{
    DWORD written;
    WriteConsoleA(out, text, (DWORD)strlen(text), &written, NULL);
}

int main(void)
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);

    put(out, "Produit par :\r\n");
    put(out, "Le compilateur Tessaroline\r\n");
    put(out, "\r\n");
    put(out, "Quel est votre nom ? :\r\n");

    /* The console's line input with echo: one read gets the whole line. */
    DWORD mode;
    GetConsoleMode(in, &mode);
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    char name[256];
    DWORD got = 0;
    ReadConsoleA(in, name, sizeof name - 1, &got, NULL);
    while (got > 0 && (name[got - 1] == '\n' || name[got - 1] == '\r')) {
        got--;
    }
    name[got] = '\0';

    char greeting[sizeof name + 16] = "Bonjour, ";
    strcat(greeting, name);
    strcat(greeting, " !\r\n");
    put(out, greeting);

    /* One key, taken as it comes and not shown, then the console as it was. */
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT);
    char key;
    ReadConsoleA(in, &key, 1, &got, NULL);
    SetConsoleMode(in, mode);
    return 0;
}
