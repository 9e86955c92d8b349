// Reading a large object: the time to read an object of n members beside the time to read an
// array of the same keys and values (the same bytes but for ':' against ','), measured in the
// same run. With keys found through an index both grow linearly, so the object/array ratio stays
// flat from 40000 to 80000 members and each doubles with n.
#include "bench_support.h"
#include "utils/json_document.h"

#include <cstdio>

namespace {

// {"key000000": 0, ...} or ["key000000", 0, ...], one member or pair per line.
QByteArray document(int members, bool as_object) {
    QByteArray out = as_object ? "{\n" : "[\n";
    for (int i = 0; i < members; ++i) {
        out += "\"key" + QByteArray::number(i).rightJustified(6, '0') + '"';
        out += as_object ? ": " : ", ";
        out += QByteArray::number(i);
        out += i + 1 < members ? ",\n" : "\n";
    }
    out += as_object ? "}" : "]";
    return out;
}

// Median milliseconds of reading `bytes`.
double median_read_ms(const QByteArray& bytes, int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = bench::Clock::now();
        const JsonValue value = json_parse(bytes);
        ms.push_back(bench::elapsed_ms(start, bench::Clock::now()));
        if (value.is_null())
            std::abort();
    }
    return bench::percentile(ms, 50);
}

} // namespace

int main() {
    constexpr int kRuns = 9;
    std::printf("Reading a document, median of %d runs\n", kRuns);
    std::printf("%8s %10s %12s %12s %8s\n", "members", "KB", "object ms", "array ms", "ratio");
    double first_object = 0;
    double first_array = 0;
    for (const int members : {40000, 80000}) {
        const QByteArray object = document(members, true);
        const QByteArray array = document(members, false);
        const double object_ms = median_read_ms(object, kRuns);
        const double array_ms = median_read_ms(array, kRuns);
        std::printf("%8d %10.0f %12.2f %12.2f %8.2f\n", members, double(object.size()) / 1024.0,
                    object_ms, array_ms, object_ms / array_ms);
        if (first_object == 0) {
            first_object = object_ms;
            first_array = array_ms;
        } else {
            std::printf("growth from 40000 to 80000 members: object x%.2f, array x%.2f "
                        "(linear: x2)\n",
                        object_ms / first_object, array_ms / first_array);
        }
    }
    return 0;
}
