// A library opened at run time, whose thread-local data the loader gives each
// thread from the heap at the thread's first use.

extern "C" {

thread_local char threadLocalBlock[32];

__attribute__((visibility("default"))) void* threadLocalBlockAddress() {
    return threadLocalBlock;
}
}
