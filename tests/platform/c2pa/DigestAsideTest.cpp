// The signing pass hashes on a thread of its own while it writes: the hash must be the one of the bytes in the order
// given, whatever their sizes, and giving up half way (a write that failed) must neither wait forever nor crash.
#include "DigestAside.h"

#include <QByteArray>

#include <gtest/gtest.h>

using C2pa::Digest;
using C2pa::DigestAside;

TEST(DigestAsideTest, HashesTheBlocksInTheirOrderAndCanBeAbandoned) {
    QByteArray all;
    DigestAside aside(Digest::Algorithm::Sha256);
    // More blocks than may wait at once, of sizes that cross SHA-256's 64-byte blocks anywhere; an empty one too.
    for (int i = 0; i < 40; ++i) {
        QByteArray block(i == 7 ? 0 : (i * 7919) % 300000 + i, char('a' + i % 26));
        if (!block.isEmpty())
            block[0] = char(i);
        all += block;
        aside.addData(block);
        // What the caller does with its copy afterwards changes nothing of what was handed over.
        block.fill('z');
    }
    EXPECT_EQ(aside.result(), Digest::hash(all, Digest::Algorithm::Sha256));

    for (int i = 0; i < 8; ++i) {
        DigestAside abandoned(Digest::Algorithm::Sha256);
        for (int b = 0; b < i; ++b)
            abandoned.addData(QByteArray(1 << 20, char(b)));
    }
}
