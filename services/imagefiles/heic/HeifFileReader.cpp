#include "HeifFileReader.h"

const heif_reader HeifFileReader::callbacks = {1, &HeifFileReader::position, &HeifFileReader::read,
                                               &HeifFileReader::seek, &HeifFileReader::waitForFileSize};

HeifFileReader::HeifFileReader(const QString& path)
    : file(path) {}

bool HeifFileReader::open() {
    if (!file.open(QIODevice::ReadOnly))
        return false;
    size = file.size();
    return true;
}

HeifFileReader& HeifFileReader::of(void* userdata) {
    auto& reader = *static_cast<HeifFileReader*>(userdata);
    // Only while a decode runs: the reads that parse the file leave the thread as it is.
    if (const ThreadedHevcDecoder::Admission* admission = reader.admission.load())
        ThreadedHevcDecoder::Admission::adopt(admission);
    return reader;
}

int64_t HeifFileReader::position(void* userdata) {
    return of(userdata).file.pos();
}

int HeifFileReader::read(void* data, size_t size, void* userdata) {
    return of(userdata).file.read(static_cast<char*>(data), qint64(size)) == qint64(size) ? 0 : 1;
}

int HeifFileReader::seek(int64_t position, void* userdata) {
    return of(userdata).file.seek(position) ? 0 : 1;
}

heif_reader_grow_status HeifFileReader::waitForFileSize(int64_t target, void* userdata) {
    return target <= of(userdata).size ? heif_reader_grow_status_size_reached : heif_reader_grow_status_size_beyond_eof;
}

HeifFileReader::Decode::Decode(HeifFileReader& reader, const QSize& largest, int pictures)
    : admission(largest, pictures)
    , reader(reader) {
    reader.admission = &admission;
}

HeifFileReader::Decode::~Decode() {
    reader.admission = nullptr;
}
