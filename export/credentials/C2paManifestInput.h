#pragma once

#include <QImage>
#include <QString>

// The facts of one export that its content credentials state: who made it, with which program, from which source
// file, into which format and profile.
struct C2paManifestInput {
    QString claimGenerator;        // maker and product, "Korvix Vistrel Duru"
    QString claimGeneratorVersion; // the application's version text
    QImage icon;                   // the application icon at 48 x 48; null for none
    QString sourcePath;            // the source image file, which becomes the ingredient
    QString exportFormat;          // "TIFF", "PNG" or "JPEG", as the job carries it
    QString profileName;           // description of the profile written into the exported file
    QString authorName;
    QString authorUrl;
    bool hasThumbnails = false; // claim and ingredient thumbnails are attached
    QString title;              // the exported file's name
    bool cmykFallback = false;  // the CMYK target was replaced by the input profile
};
