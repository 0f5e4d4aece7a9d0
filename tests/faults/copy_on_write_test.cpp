// A user.reg of two links, rewritten in place, on a nearly full btrfs: a copy-on-write file
// system writes every overwritten block anew, so the rewrite needs free room as large as the
// part it rewrites, which fallocate does not reserve. Too little room must stop the save before
// the first byte changes; enough for that part once must be enough to save. Also when the disk is
// reached through a stacking FUSE file system (bindfs), which names its own type, not the disk's.
#include "fault_support.h"
#include "scratch_prefix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace furnelle::faults {
namespace {

const std::string kSystemReg = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                               "#arch=win64\n";
constexpr std::size_t kDiskSize = 128 << 20; // mkfs.btrfs's smallest with its defaults is 114 MB

// A btrfs of its own in a file under /tmp, mounted through a loop device, and gone afterwards.
class BtrfsDisk {
public:
    BtrfsDisk()
    {
        std::string name = "/tmp/furnelle-btrfs-XXXXXX";
        if (mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        dir_ = name;
        if (geteuid() != 0) {
            skip_ = "needs root, to mount a file system";
            return;
        }
        const fs::path image = dir_ / "disk.img";
        fs::create_directory(mount_point());
        {
            const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ftruncate(fd, kDiskSize) != 0)
                throw std::runtime_error("cannot make the disk image");
            close(fd);
        }
        const fs::path log = dir_ / "mkfs.log";
        try {
            if (test::RunProcess({"mkfs.btrfs", "-q", image.string()}, log.string()) != 0) {
                skip_ = "mkfs.btrfs failed: " + test::ReadFile(log);
                return;
            }
        } catch (const std::runtime_error &error) {
            skip_ = std::string("mkfs.btrfs (btrfs-progs) is not installed: ") + error.what();
            return;
        }
        if (test::RunProcess(
                {"mount", "-t", "btrfs", "-o", "loop", image.string(), mount_point().string()},
                log.string()) != 0) {
            skip_ = "cannot mount a btrfs through a loop device here: " + test::ReadFile(log);
            return;
        }
        mounted_ = true;
    }
    ~BtrfsDisk()
    {
        if (viewed_)
            test::RunProcess({"umount", view().string()});
        if (mounted_)
            test::RunProcess({"umount", mount_point().string()});
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    BtrfsDisk(const BtrfsDisk &) = delete;
    BtrfsDisk &operator=(const BtrfsDisk &) = delete;

    // Why the disk could not be made; empty when it is mounted.
    const std::string &skip() const { return skip_; }
    fs::path mount_point() const { return dir_ / "mnt"; }
    // The disk as bindfs shows it, once viewThroughBindfs() made it.
    fs::path view() const { return dir_ / "view"; }

    // Mounts bindfs over the disk at view(); why it cannot, or empty.
    std::string viewThroughBindfs()
    {
        if (!fs::exists("/dev/fuse"))
            return "needs /dev/fuse, for a FUSE file system";
        fs::create_directory(view());
        const fs::path log = dir_ / "bindfs.log";
        try {
            if (test::RunProcess({"bindfs", mount_point().string(), view().string()},
                                 log.string()) != 0)
                return "cannot mount bindfs here: " + test::ReadFile(log);
        } catch (const std::runtime_error &error) {
            return std::string("bindfs is not installed: ") + error.what();
        }
        viewed_ = true;
        return {};
    }

    // Fills the disk but for about `room` bytes, which the file system has committed as free.
    void fillLeaving(std::size_t room) const
    {
        const fs::path gap = mount_point() / "gap";
        WriteFile(gap, std::string(room, 'g'));
        const int fd =
            open((mount_point() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw std::runtime_error("cannot make the file that fills the disk");
        const std::string block(64 << 10, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
        sync();
        fs::remove(gap);
        sync();
    }

private:
    fs::path dir_;
    std::string skip_;
    bool mounted_ = false;
    bool viewed_ = false;
};

struct Room {
    const char *name;
    std::size_t bytes; // left free
    bool saves;
};

// How the save reaches the disk: straight, or through bindfs, a FUSE file system whose type
// ("fuse") says nothing of the disk beneath.
enum class Reach { Direct, ThroughBindfs };

void ExpectSavedWholeOrNotAtAll(Reach reach)
{
    test::ScratchPrefix reader; // Wine's own reader, on copies of what the save left
    // The game's key first, so that a save rewrites nearly all of the 1 MB.
    const std::string original =
        LargeUserReg(reader.readUserReg() + "\n[Software\\\\Epic MegaGames\\\\Game] 1700000000\n"
                                            "#time=1da1b2c3d4e5f60\n\"NetServerName\"=\"old\"\n",
                     1 << 20) +
        "\n[Software\\\\Furnelle Last] 1700000000\n#time=1da1b2c3d4e5f60\n\"Last\"=\"kept\"\n";
    reader.writeUserReg(original);
    const RegKeys before = reader.exportKey("HKCU");

    const Room rooms[] = {
        {"a full disk", 64 << 10, false},
        {"room for the rewritten part once, not twice", 1300 << 10, true},
    };
    for (const Room &room : rooms) {
        SCOPED_TRACE(room.name);
        BtrfsDisk disk;
        if (!disk.skip().empty())
            GTEST_SKIP() << disk.skip();
        const fs::path prefix = disk.mount_point() / "prefix";
        fs::create_directory(prefix);
        WriteFile(prefix / "system.reg", kSystemReg);
        WriteFile(prefix / "user.reg", original);
        fs::create_hard_link(prefix / "user.reg", prefix / "shared.reg");
        disk.fillLeaving(room.bytes);
        // Mounted once the files are made, so that it has seen none of them before the save.
        fs::path saved_prefix = prefix;
        if (reach == Reach::ThroughBindfs) {
            if (const std::string skip = disk.viewThroughBindfs(); !skip.empty())
                GTEST_SKIP() << skip;
            saved_prefix = disk.view() / "prefix";
        }

        setenv("WINEPREFIX", saved_prefix.c_str(), 1);
        std::string message;
        const int status = RunSaveOnce({"server", "cow.example.org"}, &message);
        setenv("WINEPREFIX", reader.path().c_str(), 1);
        const std::string after = test::ReadFile(prefix / "user.reg");
        EXPECT_TRUE(fs::equivalent(prefix / "user.reg", prefix / "shared.reg"));
        EXPECT_EQ(Leftovers(prefix), std::vector<std::string>{});
        if (room.saves) {
            EXPECT_EQ(status, 0) << message;
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_EQ(message, "Failed to set data for 'NetServerName': cannot write " +
                                   (saved_prefix / "user.reg").string() + ": the disk is full");
            EXPECT_TRUE(after == original) << "user.reg changed";
        }

        reader.writeUserReg(after);
        const std::vector<ExportedValue> expected = {
            {kGame, "NetServerName", ExportedString(room.saves ? "cow.example.org" : "old")}};
        EXPECT_EQ(OtherChanges(KeysTheSaveWrote(before, original, after),
                               KeysTheSaveWrote(reader.exportKey("HKCU"), original, after),
                               room.saves ? expected : std::vector<ExportedValue>{}),
                  "");
    }
}

TEST(CopyOnWrite, AHardLinkedUserRegOnANearlyFullBtrfsIsSavedWholeOrNotAtAll)
{
    ExpectSavedWholeOrNotAtAll(Reach::Direct);
}

TEST(CopyOnWrite, SoIsOneReachedThroughBindfs)
{
    ExpectSavedWholeOrNotAtAll(Reach::ThroughBindfs);
}

} // namespace
} // namespace furnelle::faults
