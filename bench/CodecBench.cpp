// Encoding and decoding one quote and one order field, against a memcpy of
// the same number of bytes as the floor.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "kernel/FieldCatalogue.h"

namespace {

template <typename TField>
TField Sample() {
    TField f;
    // Something in every byte, so no member is a run of zeros.
    unsigned char* p = reinterpret_cast<unsigned char*>(&f.m_Record);
    for (std::size_t i = 0; i < sizeof f.m_Record; ++i)
        p[i] = static_cast<unsigned char>(0x31 + i % 40);
    return f;
}

template <typename TField>
void Encode(benchmark::State& state) {
    const TField field = Sample<TField>();
    std::vector<char> wire(TField::m_Desc.m_nStreamSize);
    for (auto _ : state) {
        TFieldDesc::StructToStream(field.GetFieldDesc(), field.GetRecord(), wire.data());
        benchmark::DoNotOptimize(wire.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            TField::m_Desc.m_nStreamSize);
}

template <typename TField>
void Decode(benchmark::State& state) {
    const TField source = Sample<TField>();
    std::vector<char> wire(TField::m_Desc.m_nStreamSize);
    TFieldDesc::StructToStream(source.GetFieldDesc(), source.GetRecord(), wire.data());
    TField field;
    for (auto _ : state) {
        TFieldDesc::StreamToStruct(field.GetFieldDesc(), field.GetRecord(), wire.data(),
                                   static_cast<int>(wire.size()));
        benchmark::DoNotOptimize(field.GetRecord());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            TField::m_Desc.m_nStreamSize);
}

template <typename TField>
void Memcpy(benchmark::State& state) {
    const TField field = Sample<TField>();
    std::vector<char> wire(TField::m_Desc.m_nStreamSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(field.GetRecord());
        std::memcpy(wire.data(), field.GetRecord(), wire.size());
        benchmark::DoNotOptimize(wire.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            TField::m_Desc.m_nStreamSize);
}

BENCHMARK_TEMPLATE(Memcpy, CFldQuot);
BENCHMARK_TEMPLATE(Encode, CFldQuot);
BENCHMARK_TEMPLATE(Decode, CFldQuot);
BENCHMARK_TEMPLATE(Memcpy, CFldOrder);
BENCHMARK_TEMPLATE(Encode, CFldOrder);
BENCHMARK_TEMPLATE(Decode, CFldOrder);

}  // namespace
