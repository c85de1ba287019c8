#pragma once

#include <QByteArray>

namespace C2pa {

// An incremental SHA-256.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const QByteArray& bytes);
    QByteArray result();

    static QByteArray of(const QByteArray& bytes);

private:
    void* context;
};

} // namespace C2pa
