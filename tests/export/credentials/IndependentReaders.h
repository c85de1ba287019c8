#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The readers that check our signed files without our code: the C2PA reference implementation (c2pa-validate in
// the shared tools beside the source tree), c2pa-ts (JPEG and PNG), both installed with npm into the build folder on
// first use, ExifTool and OpenSSL's tool (certificates and time stamps).
namespace IndependentReaders {

struct StatusEntry {
    QString code;
    bool success = false;
    QString explanation;
};

// What the reader finds of one ingredient of the active manifest.
struct IngredientReport {
    QString label;
    QString title;
    QString relationship;
    QString manifest;                   // the link to the ingredient's manifest (a JUMBF URI); empty when there is none
    QString linkedLabel;                // the label of the manifest the link leads to in the store
    bool linkMatches = false;           // the link's hash matches that manifest, as the reader computes it
    QList<StatusEntry> linkedSignature; // the reader's verdict on that manifest's claim signature
    QList<StatusEntry> recorded;        // the validation status the manifest records for the ingredient
    bool records(const QString& code) const;
};

struct C2paTsReport {
    QString failure; // why the reader could not run; empty when it ran
    bool found = false;
    bool isValid = false;
    QString label;
    QString title;         // the active claim's title: the name the credentials give the file
    QStringList manifests; // the labels of the store's manifests, the active one last
    QList<StatusEntry> entries;
    QList<QByteArray> timeStamps; // the DER TimeStampResp of each time stamp of the active signature
    QByteArray counterSignature;  // what a v1 time stamp of the active claim covers, as the reader builds it
    QList<IngredientReport> ingredients;

    // Whether a status with this code and this outcome was reported.
    bool has(const QString& code, bool success) const;
    QString describe() const;
};

C2paTsReport c2paTs(const QString& path);

// The reference implementation's verdict on one file's manifest store.
struct ReferenceVerdict {
    QString file;
    bool ok = false; // a store was read and no failure but trust codes was found
    QString error;   // why no store was read (JumbfNotFound, PrereleaseError...); empty when one was
    int manifestCount = 0;
    QString activeManifest;
    QString validationState; // Valid, Invalid, Trusted; empty without a store
    QStringList failures;    // failure codes other than trust codes ("ingredient:" for an ingredient's)
    QStringList trust;       // the trust codes it found (untrusted signers)
    QStringList success;
    QStringList informational;
};

// What the reference reads of one ingredient of a file's active manifest.
struct ReferenceIngredient {
    QString title;
    QString relationship;
    QString activeManifest;   // the label of the ingredient's manifest; empty when it links none
    QStringList recorded;     // the codes the manifest records for it, v1/v2 (codes) and v3 ("kind:code") alike
    QStringList explanations; // "code: explanation" for each v1/v2 code recorded with one
};

struct ReferenceIngredients {
    QString file;
    QString error;
    QString activeManifest;
    QList<ReferenceIngredient> ingredients;
    QStringList referenceDeltas; // the reference's own re-check of the ingredients' manifests, "kind:code"
};

// What a reader concludes of a file's content credentials.
enum class Verdict {
    Intact,  // a store whose validation finds no failure but trust: the signers are on no trust list here
    Broken,  // a store it reads, with a failure
    NoStore, // no store it can read: none at all, one only the network has, one it cannot take as a store
};
const char* nameOf(Verdict verdict);
// The reference's verdict on a file: its trust codes (the self-made signers of test files are on no trust list)
// and the findings on identity assertions of the creator assertions working group, which are no part of C2PA and
// which we do not validate, left aside.
Verdict verdictOf(const ReferenceVerdict& verdict);
// The verdicts that are not intact, each as "file: its failures"; empty when all are.
QStringList notIntact(const QList<ReferenceVerdict>& verdicts);
// Whether a status code tells of a failure: not one that says something holds, nor one that only informs (a time
// stamp that does not hold only informs, C2PA 2.1, 15.2.1.2: the signer's certificate is then judged without it).
bool isFailure(const QString& code);
// The time-stamp codes among codes, without the "ingredient:" the reference puts before those of an ingredient.
QStringList timeStampCodes(const QStringList& codes);

// Why the reference cannot run here (not found beside the source tree, no Node.js, npm could not install it);
// empty when it can. Installs it on first use.
QString referenceUnavailable();
// The reference's verdicts on the files, in their order, in one run; failure tells why there is none.
QList<ReferenceVerdict> referenceVerdicts(const QStringList& paths, QString* failure);
QList<ReferenceIngredients> referenceIngredients(const QStringList& paths, QString* failure);

// A tool's standard output for the arguments, with its exit code; -1 when it could not be started or did not
// finish within a minute.
struct ToolRun {
    int exitCode = -1;
    QByteArray bytes; // what it wrote, unchanged (binary values extracted with -b)
    QString output;   // the same as text
};
using ExifToolRun = ToolRun;
ToolRun exiftool(const QStringList& arguments);
// OpenSSL's command-line tool; its diagnostics, written to standard error, are in the output too.
ToolRun openssl(const QStringList& arguments);

} // namespace IndependentReaders
