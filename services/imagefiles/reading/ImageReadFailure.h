#pragma once

#include <QString>
#include <QtGlobal>

// Why reading an image file failed, in a sentence for the user. The readers' failures are null images; what made
// one null is said here. The road that reads a file opens a Scope around the read on its thread; the readers below
// it note the reason that stopped them, and the scope keeps the first one noted; a scope that closes hands its reason
// on to the one around it. Without an open scope a note goes nowhere, so a reader may always note. The sentences are
// English, as the export's other reasons are: they follow the translated failure text (withReason).
class ImageReadFailure {
public:
    ImageReadFailure() = delete;

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

        // The first reason noted on this thread while this was the innermost open scope; empty when none was.
        const QString& reason() const { return first; }
        // That reason, else what the file at path says of itself when the readers did not say (ReadFailureCause).
        QString reasonFor(const QString& path) const;

    private:
        friend class ImageReadFailure;
        Scope* outer;
        QString first;
    };

    // Notes the reason for the innermost scope open on this thread, unless it holds one already.
    static void note(const QString& reason);

    // True when the image limits accept an image of that size; otherwise notes tooLarge and gives false.
    static bool acceptableSize(quint64 width, quint64 height);

    // The reasons the readers give.
    static QString tooLarge(quint64 width, quint64 height);
    static QString endsEarly();
    static QString tooManyScans(int limit);
    static QString needsTooMuchMemory();

    // A reader's reason written as a clause ("the file ends before ...") made the sentence the user reads.
    static QString sentence(const QString& clause);
    // A reader's refusal of the file at path: logged as "Cannot show <path> - <clause>", and noted as its sentence.
    static void refuse(const QString& path, const QString& clause);

    // The failure text followed by its reason, as the user reads them; the text alone without a reason.
    static QString withReason(const QString& message, const QString& reason);
};
