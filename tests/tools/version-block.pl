#!/usr/bin/perl
# Prints the version block of a Windows program, as wrestool extracts it
# (resource type 16) on standard input: the file and product version as
# numbers, then the FileVersion and ProductVersion texts.
#   wrestool -x --raw --type=16 PROGRAM | version-block.pl
use strict;
use warnings;

local $/;
my $block = <STDIN>;
# VS_FIXEDFILEINFO: signature, structure version, then the four numbers.
$block =~ /\xBD\x04\xEF\xFE.{4}(.{16})/s or die "no fixed version information\n";
my ($file_ms, $file_ls, $product_ms, $product_ls) = unpack 'V4', $1;
sub numbers { join '.', $_[0] >> 16, $_[0] & 0xffff, $_[1] >> 16, $_[1] & 0xffff }
# A string value: its UTF-16 key, the key's NUL, padding to 32 bits, the text.
sub text {
    my $key = join '', map { "$_\0" } split //, $_[0];
    return $block =~ /\Q$key\E\0\0(?:\0\0)?((?:[^\0]\0)+)/s ? $1 =~ s/\0//gr : '<missing>';
}
print join(' ', numbers($file_ms, $file_ls), numbers($product_ms, $product_ls), text('FileVersion'),
           text('ProductVersion')), "\n";
