#pragma once

#include <QByteArray>
#include <QString>

// ICC profiles for the catalogue's tests, made with LittleCMS or taken from the system's free profiles, and
// the folders the catalogue reads them from.
namespace ProfileFixtures {

// A valid display-class RGB profile (sRGB primaries, gamma 2.2) with the given description and, when
// `deviceMark` is not null, a private 'KX04' text tag holding it.
QByteArray monitorProfile(const char* description, const char* deviceMark = nullptr);

// The "Sample Profiles" folder four levels above this test program's folder.
QString sampleFolder();
// The user's main profile folder of this platform (inside the test's private home).
QString userFolder();

// Writes bytes to a file whole or not at all (processes of the same test program share the sample folder).
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Fills the sample folder and the user folder with the fixture set the tests describe.
void installFixtures();

} // namespace ProfileFixtures
