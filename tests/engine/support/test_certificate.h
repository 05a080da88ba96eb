#pragma once

#include <string>

// A self-signed certificate for 127.0.0.1 (and its key), written as PEM files
// into `folder`, for a test server of its own that no system store trusts.
struct TestCertificate {
  std::string certificate_path;
  std::string key_path;
};

// Empty paths when OpenSSL failed.
TestCertificate MakeTestCertificate(const std::string& folder);
