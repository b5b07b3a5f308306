// Timings of the splitter's parts on the files named with --file=PATH (any number):
//   Open/FILE       the file reader and CRMFile: header parsing and the picture-size probe, as
//                   connecting the input pin does (Open/sample-rv40-60s: the writer's
//                   sample from memory, whose RV40 stream makes the probe read frames);
//   IndexScan/FILE  the index scan of a file without an index chunk (ScanRMIndex, which the
//                   filter's scan thread runs beside playback), here on one thread;
//   ReadPackets/FILE every data packet with its payload through the cached reader, the
//                   streaming thread's reading without the rest of the pipeline;
//   MakePackets/FILE/N the same plus a new Packet for each, taking over the payload's storage,
//                   N of them kept alive as if queued.
#include "realmedia/container/RMFile.h"
#include "realmedia/container/RMIndexScan.h"
#include "realmedia/container/RMPacketCursor.h"
#include "splitter/Packet.h"
#include "host/FileAsyncReader.h"
#include "tests/support/MemoryAsyncReader.h"
#include "realmedia/writer/SampleFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Opens the container of the file the splitter way; aborts the benchmark when it cannot.
ComRef<FileAsyncReader> OpenReader(benchmark::State& state, const std::string& path) {
    ComRef<FileAsyncReader> reader;
    if (FAILED(FileAsyncReader::Open(path, reader))) {
        state.SkipWithError(("cannot open " + path).c_str());
    }
    return reader;
}

void Open(benchmark::State& state, const std::string& path) {
    ComRef<FileAsyncReader> reader = OpenReader(state, path);
    for (auto _ : state) {
        if (!reader) {
            break;
        }
        HRESULT hr = E_FAIL;
        CRMFile file(reader.Get(), hr);
        benchmark::DoNotOptimize(file.Streams.size());
        if (FAILED(hr)) {
            state.SkipWithError("not a RealMedia file");
            break;
        }
    }
}

// The writer's sample (RV40, so the picture-size probe reads the first video frames),
// 60 s long, from memory: the header parsing and the probe without the file system.
void OpenSample(benchmark::State& state) {
    rmtest::SampleFileParams params;
    params.DurationMs = 60000;
    params.CodedWidth = 640;  // differs from the announced size: the probe's result is used
    params.CodedHeight = 480;
    ComRef<MemoryAsyncReader> reader =
        MemoryAsyncReader::Create(rmtest::BuildSampleFile(params).File);
    for (auto _ : state) {
        HRESULT hr = E_FAIL;
        CRMFile file(reader.Get(), hr);
        benchmark::DoNotOptimize(file.Streams.size());
        if (FAILED(hr) || file.Streams.empty() || file.Streams[0]->PictureWidth != 640) {
            state.SkipWithError("the sample did not open as expected");
            break;
        }
    }
}

// Keeps every entry, as the filter's scan does.
class CollectEntries : public RMIndexScanObserver {
public:
    bool OnPacket(const RMMediaPacket&, const RMIndexEntry* entry) override {
        if (entry) {
            Entries.push_back(*entry);
        }
        return true;
    }
    std::vector<RMIndexEntry> Entries;
};

void IndexScan(benchmark::State& state, const std::string& path) {
    ComRef<FileAsyncReader> reader = OpenReader(state, path);
    if (!reader) {
        return;
    }
    HRESULT hr = E_FAIL;
    CRMFile file(reader.Get(), hr);
    if (FAILED(hr)) {
        state.SkipWithError("not a RealMedia file");
        return;
    }
    size_t entries = 0;
    for (auto _ : state) {
        CollectEntries collect;
        benchmark::DoNotOptimize(
            ScanRMIndex(file, PacketLayoutOf(file), file.FindIndexStream(), collect));
        entries = collect.Entries.size();
    }
    state.counters["entries"] = static_cast<double>(entries);
}

// A file's reader and the container that reads through it (destroyed first).
struct OpenedFile {
    ComRef<FileAsyncReader> Reader;
    std::unique_ptr<CRMFile> File;
};

// Opens the file and its container; File is null, with the benchmark aborted, when either
// cannot be opened.
OpenedFile OpenContainer(benchmark::State& state, const std::string& path) {
    OpenedFile opened;
    opened.Reader = OpenReader(state, path);
    if (!opened.Reader) {
        return opened;
    }
    HRESULT hr = E_FAIL;
    opened.File = std::make_unique<CRMFile>(opened.Reader.Get(), hr);
    if (FAILED(hr)) {
        state.SkipWithError("not a RealMedia file");
        opened.File.reset();
    }
    return opened;
}

// Reads every data packet with its payload into `packet` through the packet cursor, as the
// streaming thread does, and calls `each` after each one.
template <typename Each>
void ForEachPacket(CRMFile& file, RMMediaPacket& packet, Each&& each) {
    const RMPacketLayout layout = PacketLayoutOf(file);
    RMPacketCursor cursor(file, layout);
    RMPacketCursor::Step step;
    while ((step = cursor.Next(packet, RMPacketRead::WithPayload)) != RMPacketCursor::Step::End &&
           step != RMPacketCursor::Step::Stopped) {
        if (step == RMPacketCursor::Step::Packet) {
            each(packet);
        }
    }
}

void ReadPackets(benchmark::State& state, const std::string& path) {
    const OpenedFile opened = OpenContainer(state, path);
    if (!opened.File) {
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        RMMediaPacket packet;
        ForEachPacket(*opened.File, packet, [&](const RMMediaPacket& read) {
            bytes += static_cast<int64_t>(read.Payload.size());
        });
    }
    state.SetBytesProcessed(bytes);
}

// What the streaming thread does per data packet short of queueing: read it, its payload's
// storage becoming a new Packet's. The packets are destroyed on the same thread after
// `state.range(0)` more have been made, as if that many waited in the queues.
void MakePackets(benchmark::State& state, const std::string& path) {
    const size_t held = static_cast<size_t>(state.range(0));
    const OpenedFile opened = OpenContainer(state, path);
    if (!opened.File) {
        return;
    }
    int64_t bytes = 0;
    std::vector<std::unique_ptr<Packet>> queue(held + 1);
    size_t next = 0;
    for (auto _ : state) {
        RMMediaPacket record;
        ForEachPacket(*opened.File, record, [&](RMMediaPacket& read) {
            auto packet = std::make_unique<Packet>();
            packet->swap(read.Payload);
            benchmark::DoNotOptimize(packet->data());
            bytes += static_cast<int64_t>(packet->size());
            queue[next] = std::move(packet);
            next = (next + 1) % queue.size();
        });
    }
    state.SetBytesProcessed(bytes);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    std::vector<std::string> files;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--file=", 7) == 0) {
            files.emplace_back(argv[i] + 7);
        } else {
            rest.push_back(argv[i]);
        }
    }
    for (const std::string& path : files) {
        const std::string name = BaseName(path);
        benchmark::RegisterBenchmark(("Open/" + name).c_str(), Open, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("IndexScan/" + name).c_str(), IndexScan, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("ReadPackets/" + name).c_str(), ReadPackets, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("MakePackets/" + name).c_str(), MakePackets, path)
            ->Arg(0)
            ->Arg(200)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Open/sample-rv40-60s", OpenSample)->Unit(benchmark::kMicrosecond);
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (files.empty()) {
        std::fprintf(stderr, "rms_bench: give the files to time with --file=PATH\n");
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
