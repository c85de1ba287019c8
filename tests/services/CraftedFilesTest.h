#pragma once

#include "ImageFixtures.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A test that writes the files it reads into a folder of its own.
class CraftedFilesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // The path of the file written, empty when it could not be.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        return ImageFixtures::writeBytes(path, bytes) ? path : QString();
    }
    QTemporaryDir dir;
};
