/*
 * Checks two things about the EGL view: how it places threads on CPUs under the llvmpipe software
 * rasterizer, and the row order of readPixels. CPU sets come from sched_getaffinity, where 0 means
 * the calling thread, and the rasterizer's threads are found by the names listed under
 * /proc/self/task.
 */
#include <gr/gl/EGLView.h>

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace gr {
namespace {

// glGetString needs a current context, so call this only while a view exists.
bool softwareRasterizer() {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name && std::strncmp(name, "llvmpipe", 8) == 0;
}

// A failed query leaves the set empty, since the return value is not checked.
cpu_set_t affinity(pid_t thread) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(thread, sizeof set, &set);
    return set;
}

std::vector<pid_t> rasterizerThreads() {
    std::vector<pid_t> threads;
    if (DIR* tasks = opendir("/proc/self/task")) {
        // Each entry name is a thread id; for "." and ".." the comm file does not open, so name
        // stays empty and the entry is skipped.
        while (const dirent* entry = readdir(tasks)) {
            std::string name;
            std::getline(std::ifstream(std::string("/proc/self/task/") + entry->d_name + "/comm"),
                         name);
            if (name.rfind("llvmpipe", 0) == 0) threads.push_back(std::atoi(entry->d_name));
        }
        closedir(tasks);
    }
    return threads;
}

// The drawing thread keeps one CPU while any view lives, the rasterizer's
// threads stay off it, and the thread may run anywhere again after the last.
TEST(EGLView, TheDrawingThreadKeepsItsCpuWhileViewsLive) {
    // Taken before any view exists, so the last check can show that the thread was freed again.
    const cpu_set_t before = affinity(0);
    {
        lang::Ptr<EGLView> first = new EGLView(64, 64, 32, false);
        // The check runs after the first view is made, because only then does glGetString have a
        // context to answer from.
        if (!softwareRasterizer() || CPU_COUNT(&before) < 3)
            GTEST_SKIP() << "the CPUs are placed for the software rasterizer on 3 or more";
        cpu_set_t own = affinity(0);
        ASSERT_EQ(1, CPU_COUNT(&own));
        int cpu = 0;
        while (!CPU_ISSET(cpu, &own)) ++cpu;
        {
            // A second view must neither move the thread nor give the rasterizer its CPU.
            lang::Ptr<EGLView> second = new EGLView(32, 32, 32, false);
            cpu_set_t still = affinity(0);
            EXPECT_TRUE(CPU_EQUAL(&own, &still));
            const std::vector<pid_t> rasterizers = rasterizerThreads();
            EXPECT_FALSE(rasterizers.empty());
            for (pid_t thread : rasterizers) {
                cpu_set_t set = affinity(thread);
                EXPECT_FALSE(CPU_ISSET(cpu, &set)) << "rasterizer thread " << thread;
            }
        }
        // The first view still lives here, so the pin must remain.
        cpu_set_t afterSecond = affinity(0);
        EXPECT_TRUE(CPU_EQUAL(&own, &afterSecond));
    }
    cpu_set_t after = affinity(0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

// Rows come back top row first whether the height is even or odd: the
// middle row of an odd one stays where it is.
TEST(EGLView, ReadBackPutsTheTopRowFirst) {
    // Heights 1 and 3 are odd; at height 1 the only row is both the top and the bottom one.
    for (int height : {1, 2, 3, 4}) {
        SCOPED_TRACE(height);
        lang::Ptr<EGLView> view = new EGLView(4, height, 32, false);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.f, 0.f, 1.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 4, 1);  // the GL's bottom row
        glClearColor(1.f, 0.f, 0.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        view->present();
        // Filled with 7 so that any byte readPixels does not write fails the checks.
        std::vector<uint8_t> rgba(size_t(4) * height * 4, 7);
        view->readPixels(rgba.data());
        for (int y = 0; y < height; ++y) {
            // The pixel at column 1 of row y: 16 bytes per row of width 4, plus 4 bytes.
            const uint8_t* p = &rgba[size_t(y) * 16 + 4];
            const bool bottom = y == height - 1;
            EXPECT_EQ(bottom ? 255 : 0, p[0]) << "row " << y;
            EXPECT_EQ(bottom ? 0 : 255, p[2]) << "row " << y;
            EXPECT_EQ(255, p[3]) << "row " << y;
        }
    }
}

}  // namespace
}  // namespace gr
