#pragma once

#include <string>
#include <vector>

#include "tools/publisher/demo_game.h"
#include "tools/publisher/publisher_server.h"

// The publisher's command line:
//   --port N                 0 (default): any free port
//   --repository-path PATH   where the repository information is asked
//                            (default "/repository")
//   --report-path PATH       where event reports are posted (default "/report")
//   --long-code TEXT         what the short-link lookup answers for every
//                            short code (default "orbweld-demo-long-code")
//   --game-id N --branch-id N --version-id TEXT
//                            the game the repository answers for
//                            (default 55555, 1, "1.0.0.1")
//   --seed N                 the demo game's seed (default 1)
//   --files N --total-bytes N
//                            N data files of mixed sizes (default 8, 1 MiB)
//   --file-sizes A,B,...     data files of exactly these sizes instead
//   --store plain|compressed|mixed
//                            how files are stored (mixed: every second data
//                            file and the launcher compressed)
//   --launcher-name NAME     the launcher's file name (default "orbweld-launcher")
//   --launcher-program PATH  the program served as the launcher
//   --tls-cert FILE --tls-key FILE
//                            speak https with this certificate and key (PEM)
//   --redirect-to URL        where redirect faults send requests
//                            ("http://127.0.0.1:8080", no final '/')
//   --fault KIND[,VALUE[,COUNT[,PATH]]]
//                            a fault rule (fault_rules.h), may repeat
//   --repository-delays A,B,...
//                            the answer to the first repository request waits
//                            A ms, the second's B ms, ...; later ones none
namespace publisher {

struct PublisherOptions {
  DemoGameSettings game;
  ServerSettings server;
  bool help = false;
};

// False with `why` for an unknown option or a value that does not fit.
bool ParsePublisherOptions(const std::vector<std::string>& arguments, PublisherOptions& options, std::string& why);

// The text --help prints.
std::string PublisherUsage();

}  // namespace publisher
