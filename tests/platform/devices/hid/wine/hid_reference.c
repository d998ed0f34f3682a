/* A reference for the descriptor parser, run under Wine: each line of stdin
 * is one report descriptor in hex; the class driver's parser (hidparse.sys,
 * its path the first argument) describes it, and hid.dll's HidP_ calls read
 * the capabilities of each collection. Records go to stdout, one per line,
 * structures as raw bytes in hex, so that the reader decodes them with its
 * own layout:
 *   D n                  descriptor n begins
 *   S status             of HidP_GetCollectionDescription
 *   C i page usage number inputLength outputLength featureLength
 *   R id collection inputLength outputLength featureLength
 *   P i status caps      HidP_GetCaps
 *   B i type status caps one button capability
 *   V i type status caps one value capability
 *   L i status node      one link collection node
 *   E n                  descriptor n done
 *   X n code             descriptor n ended the program with an exception */
#include <windows.h>
#include <hidusage.h>
#include <hidpi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The class driver's collection description, as its documentation lays it out. */
typedef struct {
  USAGE UsagePage;
  USAGE Usage;
  UCHAR CollectionNumber;
  UCHAR Reserved[15];
  USHORT InputLength;
  USHORT OutputLength;
  USHORT FeatureLength;
  USHORT PreparsedDataLength;
  PHIDP_PREPARSED_DATA PreparsedData;
} COLLECTION_DESC;

typedef struct {
  UCHAR ReportID;
  UCHAR CollectionNumber;
  USHORT InputLength;
  USHORT OutputLength;
  USHORT FeatureLength;
} REPORT_IDS;

typedef struct {
  COLLECTION_DESC* CollectionDesc;
  ULONG CollectionDescLength;
  REPORT_IDS* ReportIDs;
  ULONG ReportIDsLength;
  ULONG BreakOffset;
  ULONG ErrorCode;
  ULONG Args[6];
} DEVICE_DESC;

typedef NTSTATUS(WINAPI* GetCollectionDescription)(const UCHAR*, ULONG, int, DEVICE_DESC*);
typedef void(WINAPI* FreeCollectionDescription)(DEVICE_DESC*);

static long current = -1;

static LONG WINAPI OnException(EXCEPTION_POINTERS* info) {
  printf("X %ld %08lx\n", current, (unsigned long)info->ExceptionRecord->ExceptionCode);
  fflush(stdout);
  ExitProcess(3);
  return EXCEPTION_EXECUTE_HANDLER;
}

static void Hex(const void* data, size_t size) {
  const unsigned char* bytes = data;
  putchar(' ');
  for (size_t i = 0; i < size; ++i) printf("%02x", bytes[i]);
}

static void Caps(ULONG i, PHIDP_PREPARSED_DATA data) {
  static const HIDP_REPORT_TYPE types[] = {HidP_Input, HidP_Output, HidP_Feature};
  HIDP_CAPS caps;
  memset(&caps, 0, sizeof caps);
  NTSTATUS status = HidP_GetCaps(data, &caps);
  printf("P %lu %08lx", i, (unsigned long)status);
  Hex(&caps, sizeof caps);
  putchar('\n');
  if (status != HIDP_STATUS_SUCCESS) return;
  USHORT buttons[] = {caps.NumberInputButtonCaps, caps.NumberOutputButtonCaps, caps.NumberFeatureButtonCaps};
  USHORT values[] = {caps.NumberInputValueCaps, caps.NumberOutputValueCaps, caps.NumberFeatureValueCaps};
  for (int t = 0; t < 3; ++t) {
    USHORT length = buttons[t];
    HIDP_BUTTON_CAPS* button = calloc(length + 1, sizeof *button);
    status = HidP_GetButtonCaps(types[t], button, &length, data);
    for (USHORT k = 0; k < length; ++k) {
      printf("B %lu %d %08lx", i, t, (unsigned long)status);
      Hex(&button[k], sizeof *button);
      putchar('\n');
    }
    free(button);
    length = values[t];
    HIDP_VALUE_CAPS* value = calloc(length + 1, sizeof *value);
    status = HidP_GetValueCaps(types[t], value, &length, data);
    for (USHORT k = 0; k < length; ++k) {
      printf("V %lu %d %08lx", i, t, (unsigned long)status);
      Hex(&value[k], sizeof *value);
      putchar('\n');
    }
    free(value);
  }
  ULONG nodes = caps.NumberLinkCollectionNodes;
  HIDP_LINK_COLLECTION_NODE* node = calloc(nodes + 1, sizeof *node);
  status = HidP_GetLinkCollectionNodes(node, &nodes, data);
  for (ULONG k = 0; k < nodes; ++k) {
    node[k].UserContext = NULL;
    printf("L %lu %08lx", i, (unsigned long)status);
    Hex(&node[k], sizeof *node);
    putchar('\n');
  }
  free(node);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: hid_reference PATH-OF-HIDPARSE.SYS < descriptors\n");
    return 2;
  }
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(OnException);
  HMODULE parser = LoadLibraryA(argv[1]);
  GetCollectionDescription describe =
      parser ? (GetCollectionDescription)(void (*)(void))GetProcAddress(parser, "HidP_GetCollectionDescription") : NULL;
  FreeCollectionDescription release =
      parser ? (FreeCollectionDescription)(void (*)(void))GetProcAddress(parser, "HidP_FreeCollectionDescription")
             : NULL;
  if (!describe || !release) {
    fprintf(stderr, "hid_reference: cannot load HidP_GetCollectionDescription from %s (error %lu)\n", argv[1],
            GetLastError());
    return 2;
  }
  static char line[65536];
  static UCHAR bytes[sizeof line / 2];
  for (long n = 0; fgets(line, sizeof line, stdin); ++n) {
    current = n;
    ULONG size = 0;
    for (const char* p = line; p[0] && p[1] && p[0] != '\n' && p[0] != '\r'; p += 2) {
      unsigned value;
      if (sscanf(p, "%2x", &value) != 1) break;
      bytes[size++] = (UCHAR)value;
    }
    printf("D %ld\n", n);
    fflush(stdout);
    DEVICE_DESC desc;
    memset(&desc, 0, sizeof desc);
    NTSTATUS status = describe(bytes, size, 0, &desc);
    printf("S %08lx\n", (unsigned long)status);
    if (status >= 0) {
      for (ULONG i = 0; i < desc.CollectionDescLength; ++i) {
        const COLLECTION_DESC* c = &desc.CollectionDesc[i];
        printf("C %lu %u %u %u %u %u %u\n", i, c->UsagePage, c->Usage, c->CollectionNumber, c->InputLength,
               c->OutputLength, c->FeatureLength);
      }
      for (ULONG i = 0; i < desc.ReportIDsLength; ++i) {
        const REPORT_IDS* r = &desc.ReportIDs[i];
        printf("R %u %u %u %u %u\n", r->ReportID, r->CollectionNumber, r->InputLength, r->OutputLength,
               r->FeatureLength);
      }
      for (ULONG i = 0; i < desc.CollectionDescLength; ++i) Caps(i, desc.CollectionDesc[i].PreparsedData);
      release(&desc);
    }
    printf("E %ld\n", n);
    fflush(stdout);
  }
  return 0;
}
