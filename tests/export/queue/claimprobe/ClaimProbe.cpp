// A program killed while it holds a claimed export name, as an export is killed while its file is being signed:
// it claims the name (the record in the data folder's export working folder, the empty file in the export
// folder), says so on its output and kills itself, so that no destructor gives the name back.
//
//     vd_claim_probe <export folder> <file name>

#include "ExportDestination.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: vd_claim_probe <export folder> <file name>\n");
        return 2;
    }
    ExportDestination::Claim claim = ExportDestination::claim(arguments.at(1), arguments.at(2));
    if (!claim.isValid()) {
        std::fprintf(stderr, "no claim\n");
        return 1;
    }
    std::printf("%s\n", qPrintable(claim.path()));
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 3;
}
