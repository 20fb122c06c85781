// A library named as a graphics driver is (*_dri.so), for the test that keeps drivers loaded.
extern "C" int FakeDriverMarker() { return 42; }
