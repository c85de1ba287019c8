#pragma once

#include <QMetaType>

// The data of a drop-down item that stands for "whatever the preview uses" (its output profile or its intent)
// rather than a fixed value. Carries nothing; any two values are equal.
struct SameAsPreview {
    friend bool operator==(const SameAsPreview&, const SameAsPreview&) { return true; }
};

Q_DECLARE_METATYPE(SameAsPreview)

inline const int sameAsPreviewMetaTypeId = qRegisterMetaType<SameAsPreview>("SameAsPreview");
