// COM's initialisation per thread and the creation of the imaging factory.
#include <gtest/gtest.h>

#include <thread>

#include "imaging.h"

namespace {

// Checks the rules for initialising COM on a thread and for creating, querying and releasing the
// imaging factory. The fixture counts the initialisations still open on the test's thread, and the
// teardown undoes that many, so the next test starts uninitialised. Tests that call CoInitializeEx
// or CoUninitialize directly must therefore keep the counter in step themselves.
class ComTest : public testing::Test {
  protected:
    void TearDown() override {
        while (initialised-- > 0) CoUninitialize();
    }
    void initialise() {
        // A failed assertion returns from this helper only, before the count goes up, so teardown
        // does not undo an initialisation that never happened.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ++initialised;
    }
    HRESULT create(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
        return CoCreateInstance(clsid, outer, context, iid, object);
    }
    int initialised = 0;
};

TEST_F(ComTest, InitialisationCountsPerThread) {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // S_FALSE is still a success and adds to the thread's count, so it needs its own
    // CoUninitialize.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    // Set by hand because the calls above bypass initialise(); if an assertion ends the test
    // early, teardown still undoes both.
    initialised = 2;
    HRESULT otherThread = S_OK;
    std::thread([&] {
        // Starts non-null, so the null check below shows that the failing call cleared it.
        void* object = &otherThread;
        otherThread = CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IImagingFactory, &object);
        EXPECT_EQ(object, nullptr);
    }).join();
    EXPECT_EQ(otherThread, CO_E_NOTINITIALIZED);

    // Each CoInitializeEx needs its CoUninitialize before the thread is uninitialised.
    CoUninitialize();
    // One of the two initialisations is still open, so creation must succeed.
    void* factory = nullptr;
    ASSERT_EQ(
        create(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory, &factory),
        S_OK);
    static_cast<IImagingFactory*>(factory)->Release();
    CoUninitialize();
    // Both are undone by now; a count left at 2 would make teardown uninitialise twice more.
    initialised = 0;
    EXPECT_EQ(
        create(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory, &factory),
        CO_E_NOTINITIALIZED);
}

TEST_F(ComTest, RefusesBadArguments) {
    // These two refusals come before initialise() and leave nothing to undo, so the counter stays
    // at 0.
    EXPECT_EQ(CoInitializeEx(&initialised, COINIT_MULTITHREADED), E_INVALIDARG);
    EXPECT_EQ(CoInitializeEx(nullptr, 2), E_INVALIDARG);
    initialise();
    const CLSID otherClass = {
        0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0, 0, 0xF8, 0x1E, 0xF3, 0x2F}};
    // Points at an int, not a COM object, so the aggregation request has to be refused without a
    // call through it.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&initialised);
    struct Row {
        const char* name;
        const CLSID& clsid;
        IUnknown* outer;
        DWORD context;
        const IID& iid;
        HRESULT expected;
    };
    // Each row spoils one argument and keeps the others valid, so the expected code can only come
    // from that argument.
    const Row rows[] = {
        {"unknown class", otherClass, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
         REGDB_E_CLASSNOTREG},
        {"not in process", CLSID_ImagingFactory, nullptr, 0x4, IID_IImagingFactory,
         REGDB_E_CLASSNOTREG},
        {"outer object", CLSID_ImagingFactory, outer, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
         CLASS_E_NOAGGREGATION},
        {"image interface", CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImage,
         E_NOINTERFACE},
    };
    for (const Row& row : rows) {
        // Reset to non-null for each row, so every refusal has to clear it afresh.
        void* object = &initialised;
        EXPECT_EQ(create(row.clsid, row.outer, row.context, row.iid, &object), row.expected)
            << row.name;
        EXPECT_EQ(object, nullptr) << row.name;
    }
    EXPECT_EQ(
        create(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory, nullptr),
        E_POINTER);
}

TEST_F(ComTest, FactoryAnswersItsInterfaces) {
    initialise();
    void* unknown = nullptr;
    ASSERT_EQ(create(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &unknown),
              S_OK);
    auto* asUnknown = static_cast<IUnknown*>(unknown);
    void* factory = nullptr;
    ASSERT_EQ(asUnknown->QueryInterface(IID_IImagingFactory, &factory), S_OK);
    // Both interfaces share one pointer and one reference count, so a release through either
    // lowers the same number.
    EXPECT_EQ(factory, unknown);
    void* image = &factory;
    EXPECT_EQ(asUnknown->QueryInterface(IID_IImage, &image), E_NOINTERFACE);
    EXPECT_EQ(image, nullptr);
    // Creation gave 1 and the successful query 2; the refused query added nothing, so this makes
    // 3. The three releases below then bring it to 0.
    EXPECT_EQ(asUnknown->AddRef(), 3u);
    EXPECT_EQ(asUnknown->Release(), 2u);
    EXPECT_EQ(static_cast<IImagingFactory*>(factory)->Release(), 1u);
    EXPECT_EQ(asUnknown->Release(), 0u);
}

}  // namespace
