#include "engine/support/test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

bool AddSubjectAltName(X509* certificate) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Both issuer and subject are this certificate, as fits a self-signed one.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// The file is closed even when the write fails. The result is true only if the writer returned 1
// and the close succeeded.
bool WritePem(const std::string& path, const std::function<int(FILE*)>& write) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = write(file) == 1;
  return std::fclose(file) == 0 && written;
}

}  // namespace

TestCertificate MakeTestCertificate(const std::string& folder) {
  // Both objects are freed on every return, including the early empty ones.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
  if (!key || !certificate) return {};
  X509* cert = certificate.get();
  // The value 2 marks an X.509 version 3 certificate, which is needed for the alt-name extension.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Backdating by an hour keeps the certificate valid for a verifier whose clock runs slightly
  // behind.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  // Signing comes after the extension is added, because the signature covers it.
  if (!AddSubjectAltName(cert) || X509_sign(cert, key.get(), EVP_sha256()) == 0) return {};
  TestCertificate out{folder + "/publisher.crt", folder + "/publisher.key"};
  if (!WritePem(out.certificate_path, [&](FILE* file) { return PEM_write_X509(file, cert); }) ||
      !WritePem(out.key_path, [&](FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
      })) {
    return {};
  }
  return out;
}
