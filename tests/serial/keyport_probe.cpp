// Opens a port with Serial::KeyPort in a process of its own, for the tests
// that need another process: "keyport_probe open PATH" prints what the open
// gave and exits; "keyport_probe hold PATH" prints it and keeps the port open
// until its standard input ends.
#include "keyport.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "hold") != 0)) {
        std::fprintf(stderr, "usage: keyport_probe open|hold PATH\n");
        return 2;
    }
    Serial::KeyPort port;
    const Serial::OpenFailure failure = port.open(QString::fromLocal8Bit(argv[2]));
    const QString text = failure == Serial::OpenFailure::None ? QStringLiteral("opened")
                                                              : Serial::openFailureText(failure);
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
    if (std::strcmp(argv[1], "hold") == 0) {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    }
    return 0;
}
