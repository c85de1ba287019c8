#pragma once

#include "tCM_ColorWorldIF.h"

// Shared statics of every world; the conversions stay abstract.
class tCM_ColorWorld : public tCM_ColorWorldIF {
public:
    static QString sSelectedCMM;

    static tCM_ColorWorldIF* createMatchWorld(const tCM_ColorProfileIF* src, const tCM_ColorProfileIF* dst,
                                              eRenderingIntent intent);
    // The same, its float transform built only when first needed (see tCM_ColorWorld_MAX): the world then
    // exists once its profiles are read, and a transform lcms2 refuses shows as a failed conversion.
    static tCM_ColorWorldIF* createDeferredMatchWorld(const tCM_ColorProfileIF* src, const tCM_ColorProfileIF* dst,
                                                      eRenderingIntent intent);
    static bool enumCMMs(QList<QString>* names, QList<QString>* descriptions);
    static bool selectCMM(const QString& name);
    static const QString& selectedCMM();
    static QMutex* mutex();
};
