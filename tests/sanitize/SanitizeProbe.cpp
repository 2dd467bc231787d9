// sanitize-probe leak|strndup: makes one fault on purpose in code that Qt's event loop
// calls, as the program's own code is called, for the sanitizers to report:
//   leak      a block that nothing points to any more when the program ends
//   strndup   strndup over a text without its NUL: the strict string checks read on
//             past the length it was given, beyond the end of the block

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char* volatile kept = nullptr;

void Leak()
{
    kept = static_cast<char*>(std::malloc(64));
    kept[0] = 1;
    kept = nullptr;
}

void ShortStrndup()
{
    char* text = static_cast<char*>(std::malloc(4));
    std::memcpy(text, "abcd", 4);
    char* copy = strndup(text, 2);
    std::free(copy);
    std::free(text);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::string fault = argc == 2 ? argv[1] : "";
    if (fault != "leak" && fault != "strndup")
        return 2;
    QTimer::singleShot(0, &app, [&app, fault] {
        if (fault == "leak")
            Leak();
        else
            ShortStrndup();
        app.quit();
    });
    return app.exec();
}
