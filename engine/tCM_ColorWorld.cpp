/*
 * Passes the static calls of tCM_ColorWorldIF on to tCM_ColorWorld and creates the worlds
 * themselves. Eager and deferred creation meet in createWorld and differ only in when the float
 * transform is built and how success is judged. Listing or selecting a CMM is answered with a
 * fixed false.
 */
#include "tCM_ColorWorld.h"

#include "tCM_ColorProfile_MAX.h"
#include "tCM_ColorWorld_MAX.h"

const QString tCM_ColorWorldIF::cAdobeCMM = QStringLiteral("ADBE");
QString tCM_ColorWorld::sSelectedCMM;

tCM_ColorWorldIF* tCM_ColorWorldIF::createMatchWorld(const tCM_ColorProfileIF* src, const tCM_ColorProfileIF* dst,
                                                     eRenderingIntent intent) {
    return tCM_ColorWorld::createMatchWorld(src, dst, intent);
}

bool tCM_ColorWorldIF::enumCMMs(QList<QString>* names, QList<QString>* descriptions) {
    return tCM_ColorWorld::enumCMMs(names, descriptions);
}

bool tCM_ColorWorldIF::selectCMM(const QString& name) {
    return tCM_ColorWorld::selectCMM(name);
}

const QString& tCM_ColorWorldIF::selectedCMM() {
    return tCM_ColorWorld::selectedCMM();
}

QMutex* tCM_ColorWorldIF::mutex() {
    return tCM_ColorWorld::mutex();
}

namespace {

// A world over lcms2 between two ICC profiles, or null; a deferred one is kept once its profiles are read, an
// eager one only when its float transform was built.
tCM_ColorWorldIF* createWorld(const tCM_ColorProfileIF* src, const tCM_ColorProfileIF* dst,
                              tCM_ColorWorldIF::eRenderingIntent intent, bool deferred) {
    // Refused up front because convertRenderingIntent would map this intent to perceptual through
    // its default case.
    if (intent == tCM_ColorWorldIF::ri_RelativeColorimetricBPC)
        return nullptr;
    // The cast gives null for a null pointer as well as for a profile of another class, so one
    // test covers both.
    const auto* iccSrc = dynamic_cast<const tCM_ColorProfile_MAX*>(src);
    const auto* iccDst = dynamic_cast<const tCM_ColorProfile_MAX*>(dst);
    if (!iccSrc || !iccDst)
        return nullptr;
    auto* world = new tCM_ColorWorld_MAX(iccSrc, iccDst, intent, deferred);
    // The constructor cannot return a failure, so the finished object is asked; a deferred world
    // has no float transform yet and can only be judged by its prepared profiles.
    if (deferred ? !world->isPrepared() : !world->isValid()) {
        delete world;
        return nullptr;
    }
    return world;
}

} // namespace

tCM_ColorWorldIF* tCM_ColorWorld::createMatchWorld(const tCM_ColorProfileIF* src, const tCM_ColorProfileIF* dst,
                                                   eRenderingIntent intent) {
    return createWorld(src, dst, intent, false);
}

tCM_ColorWorldIF* tCM_ColorWorld::createDeferredMatchWorld(const tCM_ColorProfileIF* src, const tCM_ColorProfileIF* dst,
                                                           eRenderingIntent intent) {
    return createWorld(src, dst, intent, true);
}

bool tCM_ColorWorld::enumCMMs(QList<QString>*, QList<QString>*) {
    // Both lists are left as they were, so callers must go by the result.
    return false;
}

bool tCM_ColorWorld::selectCMM(const QString&) {
    return false;
}

const QString& tCM_ColorWorld::selectedCMM() {
    return sSelectedCMM;
}

QMutex* tCM_ColorWorld::mutex() {
    // Callers must test for null before locking through this pointer.
    return nullptr;
}
