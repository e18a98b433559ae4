// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A loopback RTSP server for the stream tests: serves a live 25 fps VP8 test
// picture at rtsp://127.0.0.1:PORT/live until it is terminated.
#include <cstdio>
#include <cstdlib>

#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

// Serves one test pipeline on the loopback address at the port given and then runs a main loop
// that nothing here quits, so the process lasts until it is killed. Exit code 2 means wrong
// arguments, 1 a port that cannot be used.
int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: rtsp_test_server PORT\n");
        return 2;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GstRTSPServer* server = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server, "127.0.0.1");
    gst_rtsp_server_set_service(server, argv[1]);
    GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
    // The RTSP server library finds the stream by the payloader's name, pay0. A key frame at least
    // every 25 frames lets a client that joins late start within a second.
    gst_rtsp_media_factory_set_launch(factory, "( videotestsrc is-live=true pattern=ball "
                                               "! video/x-raw,width=320,height=240,framerate=25/1 "
                                               "! vp8enc deadline=1 keyframe-max-dist=25 "
                                               "! rtpvp8pay name=pay0 pt=96 )");
    gst_rtsp_media_factory_set_shared(factory, TRUE);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, "/live", factory);
    // Only the reference to the mount points is dropped; the factory now belongs to them.
    g_object_unref(mounts);
    if (gst_rtsp_server_attach(server, nullptr) == 0) {
        std::fprintf(stderr, "Could not listen on port %s.\n", argv[1]);
        return 1;
    }
    std::fprintf(stderr, "Serving rtsp://127.0.0.1:%s/live\n", argv[1]);
    g_main_loop_run(loop);
    return 0;
}
