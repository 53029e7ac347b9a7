// Encoding and decoding one quote and one order field, against a memcpy of
// the same number of bytes as the floor and the same fields as protobuf
// messages as the peer, all in one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PeerFields.pb.h"
#include "records/FieldCatalogue.h"

namespace {

// Values a trader would see: short identifiers in wide text members, flags,
// small quantities and prices. Every member holds something.
template <typename TField>
TField Sample() {
    TField f;
    // The member table drives the fill, so one body serves both field types; m_nPosition is an
    // offset into the record in memory.
    const TFieldDesc& desc = TField::m_Desc;
    char* record = reinterpret_cast<char*>(&f.m_Record);
    for (int i = 0; i < desc.m_nMemberCount; ++i) {
        const TFieldMember& m = desc.m_pMembers[i];
        char* at = record + m.m_nPosition;
        switch (m.m_nType) {
            case FT_TEXT:
                // A one-byte text is a flag and gets a digit from '0' to '3': member 6 gets '2'.
                if (m.m_nSize == 1) {
                    *at = static_cast<char>('0' + i % 4);
                } else {
                    // At most 12 letters go in and no terminator is written, so a member of 12
                    // bytes or fewer is filled to its last byte. Member 3 with 31 bytes gets
                    // "DEFGHIJKLMNO"; its other bytes stay as the constructor left them.
                    for (int k = 0; k < std::min(m.m_nSize, 12); ++k)
                        at[k] = static_cast<char>('A' + (i + k) % 26);
                }
                break;
            case FT_INT16: {
                const short v = static_cast<short>(i + 1);
                // The copy goes through memcpy because a char pointer at m_nPosition need not be
                // aligned for the type.
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case FT_INT32: {
                const int v = 10 * (i + 1);
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case FT_DOUBLE: {
                // Steps of one half are exact in binary: member 4 gets 4502.0.
                const double v = 4500.0 + 0.5 * i;
                std::memcpy(at, &v, sizeof v);
                break;
            }
            default:
                break;
        }
    }
    return f;
}

// The peer message with the record's values: field i + 1 is member i.
template <typename TMessage, typename TField>
TMessage PeerSample(const TField& field) {
    TMessage msg;
    const auto* type = msg.GetDescriptor();
    const auto* reflection = msg.GetReflection();
    const TFieldDesc& desc = TField::m_Desc;
    const char* record = reinterpret_cast<const char*>(&field.m_Record);
    for (int i = 0; i < desc.m_nMemberCount; ++i) {
        const TFieldMember& m = desc.m_pMembers[i];
        // The message must number its fields from 1 in the order of the member table.
        // FindFieldByNumber gives null for a number the message lacks, and the setters below need
        // a real field.
        const auto* pf = type->FindFieldByNumber(i + 1);
        const char* at = record + m.m_nPosition;
        switch (m.m_nType) {
            case FT_TEXT:
                // A flag travels as a number, and the cast through unsigned char keeps a byte
                // above 127 from turning into a huge value. Wider text is bounded by strnlen,
                // since a full member has no terminator.
                if (m.m_nSize == 1)
                    reflection->SetUInt32(&msg, pf, static_cast<unsigned char>(*at));
                else
                    reflection->SetString(&msg, pf, std::string(at, strnlen(at, m.m_nSize)));
                break;
            case FT_INT16: {
                // Protobuf has no 16-bit type, so the value is widened to int32.
                short v;
                std::memcpy(&v, at, sizeof v);
                reflection->SetInt32(&msg, pf, v);
                break;
            }
            case FT_INT32: {
                int v;
                std::memcpy(&v, at, sizeof v);
                reflection->SetInt32(&msg, pf, v);
                break;
            }
            case FT_DOUBLE: {
                double v;
                std::memcpy(&v, at, sizeof v);
                reflection->SetDouble(&msg, pf, v);
                break;
            }
            default:
                break;
        }
    }
    return msg;
}

// Each benchmark here reports the record's stream size per iteration, the protobuf ones too, so
// bytes per second compare the same field content. What a peer message really takes on the wire is
// in wire_bytes.
template <typename TField>
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            TField::m_Desc.m_nStreamSize);
}

template <typename TField>
void Memcpy(benchmark::State& state) {
    const TField field = Sample<TField>();
    std::vector<char> wire(TField::m_Desc.m_nStreamSize);
    for (auto _ : state) {
        // Makes the record's address opaque, so the compiler can't work out the copy once and drop
        // it from the loop.
        benchmark::DoNotOptimize(field.GetRecord());
        std::memcpy(wire.data(), field.GetRecord(), wire.size());
        benchmark::DoNotOptimize(wire.data());
        // The buffer's address has escaped in the line above, so this forces the copied bytes out
        // to memory on every pass.
        benchmark::ClobberMemory();
    }
    SetBytes<TField>(state);
}

template <typename TField>
void Encode(benchmark::State& state) {
    const TField field = Sample<TField>();
    // Allocated once ahead of the loop, so that only the conversion is timed.
    std::vector<char> wire(TField::m_Desc.m_nStreamSize);
    for (auto _ : state) {
        TFieldDesc::StructToStream(field.GetFieldDesc(), field.GetRecord(), wire.data());
        benchmark::DoNotOptimize(wire.data());
        benchmark::ClobberMemory();
    }
    SetBytes<TField>(state);
}

template <typename TField>
void Decode(benchmark::State& state) {
    const TField source = Sample<TField>();
    std::vector<char> wire(TField::m_Desc.m_nStreamSize);
    // The stream to decode is made once, untimed, by the same encoder that Encode measures.
    TFieldDesc::StructToStream(source.GetFieldDesc(), source.GetRecord(), wire.data());
    // One field takes every decode, so its construction stays out of the timing.
    TField field;
    for (auto _ : state) {
        TFieldDesc::StreamToStruct(field.GetFieldDesc(), field.GetRecord(), wire.data(),
                                   static_cast<int>(wire.size()));
        benchmark::DoNotOptimize(field.GetRecord());
        benchmark::ClobberMemory();
    }
    SetBytes<TField>(state);
}

// The peer at its best: a filled message serialized into a buffer that is
// already large enough, and parsed back into one reused message.
template <typename TField, typename TMessage>
void ProtobufEncode(benchmark::State& state) {
    const TMessage msg = PeerSample<TMessage>(Sample<TField>());
    // The exact serialized size: SerializeToArray returns false when the buffer is smaller.
    std::vector<char> wire(msg.ByteSizeLong());
    for (auto _ : state) {
        if (!msg.SerializeToArray(wire.data(), static_cast<int>(wire.size()))) {
            state.SkipWithError("serialize failed");
            // SkipWithError doesn't leave the loop by itself, so the break has to.
            break;
        }
        benchmark::DoNotOptimize(wire.data());
        benchmark::ClobberMemory();
    }
    state.counters["wire_bytes"] = static_cast<double>(wire.size());
    SetBytes<TField>(state);
}

template <typename TField, typename TMessage>
void ProtobufDecode(benchmark::State& state) {
    const TMessage source = PeerSample<TMessage>(Sample<TField>());
    const std::string wire = source.SerializeAsString();
    // Parsing clears the message first but can keep the memory of its strings, so later passes
    // largely avoid allocation.
    TMessage msg;
    for (auto _ : state) {
        if (!msg.ParseFromArray(wire.data(), static_cast<int>(wire.size()))) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(&msg);
        benchmark::ClobberMemory();
    }
    state.counters["wire_bytes"] = static_cast<double>(wire.size());
    SetBytes<TField>(state);
}

// Floor, own codec, then peer, first for the quote and then for the order, so that each group
// reads together in the output.
BENCHMARK_TEMPLATE(Memcpy, CFldQuot);
BENCHMARK_TEMPLATE(Encode, CFldQuot);
BENCHMARK_TEMPLATE(Decode, CFldQuot);
BENCHMARK_TEMPLATE(ProtobufEncode, CFldQuot, qxbench::PeerQuot);
BENCHMARK_TEMPLATE(ProtobufDecode, CFldQuot, qxbench::PeerQuot);
BENCHMARK_TEMPLATE(Memcpy, CFldOrder);
BENCHMARK_TEMPLATE(Encode, CFldOrder);
BENCHMARK_TEMPLATE(Decode, CFldOrder);
BENCHMARK_TEMPLATE(ProtobufEncode, CFldOrder, qxbench::PeerOrder);
BENCHMARK_TEMPLATE(ProtobufDecode, CFldOrder, qxbench::PeerOrder);

}  // namespace
