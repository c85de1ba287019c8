#include "StandInInProcessSigner.h"

#include "StandInCertificate.h"
#include "StandInTimeStampAuthority.h"

#include <QByteArray>

#include <cstring>

intptr_t StandInInProcessSigner::signingCallback(const void* context, const unsigned char* data, uintptr_t size,
                                                 unsigned char* signature, uintptr_t capacity) {
    const auto* self = static_cast<const StandInInProcessSigner*>(context);
    return self ? StandInCertificate::signingCallback(self->certificate, data, size, signature, capacity) : -1;
}

intptr_t StandInInProcessSigner::timeStampCallback(const void* context, const char*, const unsigned char* query,
                                                   uintptr_t size, unsigned char* reply, uintptr_t capacity) {
    const auto* self = static_cast<const StandInInProcessSigner*>(context);
    if (!self || !self->timeStamps || (!query && size > 0) || !reply)
        return -1;
    const QByteArray answer =
        self->timeStamps->respond(QByteArray(reinterpret_cast<const char*>(query), qsizetype(size)));
    if (answer.isEmpty() || uintptr_t(answer.size()) > capacity)
        return -1;
    std::memcpy(reply, answer.constData(), size_t(answer.size()));
    return answer.size();
}
