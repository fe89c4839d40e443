/*
 * Fills a private temporary folder with leftovers, runs the sweep on it and checks what is gone,
 * what remains and what was logged. Files are told apart by place, name, age and whether a process
 * holds a lease on them, so the first test sets up near misses for each of these. A forked child
 * stands in for a second running instance and is kept in step through two pipes. The sweep gets
 * its folder and its time as arguments, which keeps the outcome independent of the clock; the
 * second test covers the entry point that takes neither.
 */
#include "Vantrel_Quen_FCP/Audio/Engine/TempJanitor.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "Platform/Foundation/Logger.hpp"
#include "Platform/Media/TemporaryDirectory.hpp"
#include "Platform/Media/TemporaryFileLease.hpp"
#include "tests/Support/TemporaryFolder.hpp"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::TemporaryFolder;

// Another running instance of ours: a child process that holds a lease on a file until told to end.
class InstanceHoldingFile {
public:
    explicit InstanceHoldingFile(const std::filesystem::path& path) {
        int ready[2];
        int finish[2];
        if (pipe(ready) != 0 || pipe(finish) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        // The child takes the lease, reports with one byte, then blocks until the parent closes
        // its end of the finish pipe.
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(finish[1]);  // else the child itself keeps the pipe open and never sees the end
            TemporaryFileLease lease(path);
            char byte = 1;
            (void)!write(ready[1], &byte, 1);
            (void)!read(finish[0], &byte, 1);
            // Leaves at once, without unwinding: the destructors of the test objects copied by the
            // fork must not run a second time in the child.
            _exit(0);
        }
        close(ready[1]);
        close(finish[0]);
        // Blocks until the child has its lease. Without this wait the sweep could run first and
        // find the file unheld.
        char byte = 0;
        (void)!read(ready[0], &byte, 1);
        close(ready[0]);
        finish_ = finish[1];
    }
    ~InstanceHoldingFile() {
        // Closing the last write end makes the child's read return, so it exits and can be reaped.
        // The other way round, waitpid would wait for ever.
        close(finish_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

private:
    pid_t pid_ = -1;
    int finish_ = -1;
};

// The stream is a temporary, closed at the end of its statement. The time has to be set after
// that, since the write itself would renew it.
void makeFile(const std::filesystem::path& path, std::size_t sizeBytes, std::filesystem::file_time_type modified) {
    std::ofstream(path) << std::string(sizeBytes, 'x');
    std::filesystem::last_write_time(path, modified);
}

TEST(TempJanitor, RemovesOnlyStaleUnheldLeftovers) {
    TemporaryFolder shared;
    ScopedEnvironment tmp("TMPDIR", shared.path().string());
    // Must follow the change of TMPDIR, or the test would work in the real temporary folder.
    const auto folder = temporaryDirectory();
    const auto rendered = folder / "QVProcessedAudio";
    std::filesystem::create_directory(rendered);
    const auto now = std::filesystem::file_time_type::clock::now();
    const auto old = now - 1h;

    // Inside the rendered folder the name does not matter; directly in the temporary folder only
    // these prefixes mark a file as ours.
    const std::filesystem::path removed[] = {
        rendered / "qv_processed_A.wav", rendered / "anything at all", folder / "qv_processed_B.wav",
        folder / "qv_extracted_C.wav",   folder / "qv_segment_D.wav",  folder / "CFNetworkDownload_E.tmp",
    };
    // Near misses: an unknown qv_ name, a known prefix in the middle of a name, and a hidden file
    // in the rendered folder.
    const std::filesystem::path kept[] = {
        folder / "qv_other.wav", folder / "notes.txt", folder / "segment_qv_segment_.wav", rendered / ".hidden",
        shared / "qv_segment_F.wav",  // the shared folder belongs to nobody we know
    };
    for (const auto& path : removed) {
        makeFile(path, 1'048'576, old);
    }
    for (const auto& path : kept) {
        makeFile(path, 10, old);
    }
    const auto fresh = folder / "qv_segment_fresh.wav";
    makeFile(fresh, 10, now + 1s);
    // A matching name and an old date, but a directory, so it stays.
    std::filesystem::create_directory(folder / "qv_segment_folder");
    std::filesystem::last_write_time(folder / "qv_segment_folder", old);

    // Held by this process and by another running instance: both are in use.
    const auto heldHere = rendered / "qv_processed_here.wav";
    makeFile(heldHere, 10, old);
    TemporaryFileLease lease(heldHere);
    const auto heldElsewhere = folder / "qv_extracted_elsewhere.wav";
    makeFile(heldElsewhere, 10, old);
    // Declared after the folders, so it is destroyed before them and the child has ended by then.
    InstanceHoldingFile instance(heldElsewhere);

    LogCapture capture;
    const TempJanitor::Result result = TempJanitor::sweepNow(folder, now);
    EXPECT_EQ(result.removedCount, std::size(removed));
    for (const auto& path : removed) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    for (const auto& path : kept) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    for (const auto& path : {fresh, heldHere, heldElsewhere, folder / "qv_segment_folder"}) {
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    const auto lines = capture.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // Six files of 1,048,576 bytes are 6,291,456 bytes, printed as 6 MB. Only the end is
        // compared, which leaves room for a prefix on the line.
        return line.ends_with("[TempJanitor] removed 6 stale temp files (6 MB)");
    }));

    // Nothing stale left: nothing is printed.
    LogCapture quiet;
    EXPECT_EQ(TempJanitor::sweepNow(folder, now).removedCount, 0u);
    EXPECT_TRUE(quiet.lines().empty());
}

// The once-only state belongs to the process, so no other test in it may call sweep() earlier. The
// sweepNow calls above must not use up that one start.
TEST(TempJanitor, StartsOncePerProcess) {
    TemporaryFolder shared;
    ScopedEnvironment tmp("TMPDIR", shared.path().string());
    EXPECT_TRUE(TempJanitor::sweep());
    EXPECT_FALSE(TempJanitor::sweep());
}

}  // namespace
}  // namespace vantrel
