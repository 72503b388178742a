#!/usr/bin/perl
# claim-larger-size.pl IN.xz OUT.xz SIZE: the xz stream of one block IN.xz,
# with an index (and footer) that claim SIZE decoded bytes for the block;
# the block itself, and its header's sizes, stay as they are.
use strict;
use warnings;
use Compress::Zlib qw(crc32);

my ($in, $out, $claim) = @ARGV;
open(my $file, '<:raw', $in) or die "$in: $!";
my $stream = do { local $/; <$file> };
close $file;

# The footer: CRC32, backward size (in 4-byte units, less one), flags, "YZ".
my $footer = substr($stream, -12);
my $backward = (unpack('V', substr($footer, 4, 4)) + 1) * 4;
my $flags = substr($footer, 8, 2);
my $index = substr($stream, length($stream) - 12 - $backward, $backward);

sub read_number {
    my ($text, $at) = @_;
    my ($value, $shift) = (0, 0);
    for (;;) {
        my $byte = ord(substr($text, $$at++, 1));
        $value |= ($byte & 0x7F) << $shift;
        $shift += 7;
        return $value unless $byte & 0x80;
    }
}
sub number {
    my ($value) = @_;
    my $bytes = '';
    while ($value >= 0x80) { $bytes .= chr(($value & 0x7F) | 0x80); $value >>= 7; }
    return $bytes . chr($value);
}

my $at = 1;
read_number($index, \$at) == 1 or die "$in: not a stream of one block";
my $unpadded = read_number($index, \$at);
my $claimed = "\0" . number(1) . number($unpadded) . number($claim);
$claimed .= "\0" while length($claimed) % 4;
$claimed .= pack('V', crc32($claimed));
my $units = pack('V', length($claimed) / 4 - 1);
open(my $result, '>:raw', $out) or die "$out: $!";
print $result substr($stream, 0, length($stream) - 12 - $backward), $claimed,
    pack('V', crc32($units . $flags)), $units, $flags, 'YZ';
close $result or die "$out: $!";
